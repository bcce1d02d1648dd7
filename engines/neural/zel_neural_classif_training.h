// engines/neural/zel_neural_classif_training.h
// The mining run of a neural classification: the rules that turn parameters
// into training settings, and the driver that runs ClassificationAgent's
// readParameters, initialize, processRecord and endRun in that order.
//
// Settings (ClassificationAgent::readParameters):
//   - hidden units: zeros are squeezed out to the end (0 5 0 is one hidden
//     layer of 5, 3 0 4 two layers of 3 and 4); 0 0 1 starts the
//     architecture search instead;
//   - required accuracy and error limit (percent): 80 and 20 when negative;
//   - in- and out-fraction: warning 4412 and 4 and 1 when either is below 1;
//   - maximum passes: 500 when 0;
//   - learning rate 0: the networks learn adaptively from rate 0.02 and
//     momentum 0.9 (platform/tvk/tvk_backprop.h), else with the given rate
//     and momentum;
//   - the option text is the agent's optionText, or the parameter file's
//     "options" text when the agent has none. Words: "-allPasses" (never
//     restore the best network), "-errorWeight <class value> <factor>" (the
//     factor a real number of 0 or more in the C convention, else 4443 with
//     the factor text), and "-seed <n>" (the networks' generator seed, a
//     whole number of 0 or more; default TVK_DEFAULT_SEED). An unknown class
//     value of "-errorWeight" fails the network's creation.
// Records: training = count x in / (in + out), truncated; test = the rest;
// fewer training records than the in-fraction or fewer test records than the
// out-fraction fail with 4411. Architecture epochs: 100000 / training
// records, between 1 and 50. Training epochs: the maximum passes.
//
// Architecture search: five candidates trained together for the
// architecture epochs, then tested once on the same sample; the lowest error
// figure wins, ties to the earlier candidate (candidate 1 when none is below
// 100). With T = inputs + outputs and d = 2 (T < 100), 4 (T < 200), else 6:
//   1: no hidden layer;  2: min(I, O);  3: T < 15 ? T : T / (2d);
//   4: T < 15 ? 2T : T / d;  5: T < 15 ? T / d : T / (2d), then a second
//   layer of O.
//
// Best-net training: cycles of five training passes over the sample part and
// one test pass over the complement. The best network is kept in a file that
// the kernel creates exclusively (O_EXCL, mode 0600) in the run's temporary
// directory (temp-directory of the parameter file, else the process's), and
// the file is removed on every way out of the training, failures included.
// A pass whose input ends in an error state fails the training (-2).
//
// Threads: single-threaded by contract, see engines/neural/zel_neural_classification.h.
#ifndef ZEL_NEURAL_CLASSIF_TRAINING_H
#define ZEL_NEURAL_CLASSIF_TRAINING_H

#include "engines/neural/zel_neural_classification.h"

// The hidden layers of the parameters with zeros squeezed out; 1 (and all
// three 0) for the triple 0 0 1 that asks for the architecture search, else 0.
int zelNeuralHiddenLayers(const long given[3], long layers[3]);
// Training and test records of count under the fractions.
void zelNeuralSplitRecords(long count, long inFraction, long outFraction, long& training,
                           long& test);
// 100000 / training records, between 1 and 50.
long zelNeuralArchitectureEpochs(long trainingRecords);
// The hidden layers of search candidate 1 .. 5 (see the top).
void zelNeuralCandidateLayers(long inputs, long outputs, int candidate, long& first,
                              long& second);
// The position of the lowest error figure strictly below 100, the earlier on
// ties; 0 when none is below 100.
int zelNeuralPickCandidate(const double* errorFigures, int count);

// Runs readParameters, initialize, processRecord and endRun on the agent: 0;
// else the status of the first step that did not answer 0.
[[nodiscard]] short zelNeuralClassifRun(ClassificationAgent& agent, long argc, char** argv);

#endif
