// engines/neural/zel_neural_classif_trace.h
// Trace lines of the classification run: one message (component 2) per
// line, written when the process trace level reaches the line's level; the
// text is built by the caller only for lines that are written
// (zelNeuralTraceOn).
#ifndef ZEL_NEURAL_CLASSIF_TRACE_H
#define ZEL_NEURAL_CLASSIF_TRACE_H

#include <string>

bool zelNeuralTraceOn(long level);
void zelNeuralClassifTrace(long number, long level, const std::string& text);
// A real number in the C convention with up to 6 significant digits.
std::string zelNeuralTraceReal(double v);
// "%.2lf" in the C convention.
std::string zelNeuralTwoDecimals(double v);

#endif
