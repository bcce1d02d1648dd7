// The kernel's public interface as other libraries see it: this program links
// the shared library libzelkernel.so only (not the kernel's objects), so every
// function it calls must be exported. It calls, or for a few classes builds
// and destroys, something of every public header of kernel/.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <typeinfo>

#include "kernel/codegen/zel_gen_arglist.h"
#include "kernel/codegen/zel_gen_array.h"
#include "kernel/codegen/zel_gen_c_model.h"
#include "kernel/codegen/zel_gen_cpp_model.h"
#include "kernel/codegen/zel_gen_escape.h"
#include "kernel/codegen/zel_gen_expr.h"
#include "kernel/codegen/zel_gen_languages.h"
#include "kernel/codegen/zel_gen_model.h"
#include "kernel/codegen/zel_gen_program.h"
#include "kernel/codegen/zel_gen_string.h"
#include "kernel/codegen/zel_gen_types.h"
#include "kernel/codegen/zel_gen_util.h"
#include "kernel/data/zel_categorical_field.h"
#include "kernel/data/zel_continuous_statistics.h"
#include "kernel/data/zel_data_input.h"
#include "kernel/data/zel_data_source_input.h"
#include "kernel/data/zel_discrete_statistics.h"
#include "kernel/data/zel_field.h"
#include "kernel/data/zel_field_descr.h"
#include "kernel/data/zel_input_filter.h"
#include "kernel/data/zel_lookaside_buffer.h"
#include "kernel/data/zel_name_mapping.h"
#include "kernel/data/zel_normalized_field.h"
#include "kernel/data/zel_numeric_field.h"
#include "kernel/data/zel_predicate.h"
#include "kernel/data/zel_record_buffer.h"
#include "kernel/data/zel_record_filter.h"
#include "kernel/data/zel_row_string.h"
#include "kernel/data/zel_sample_filter.h"
#include "kernel/data/zel_single_record_feeder.h"
#include "kernel/data/zel_sort_filter.h"
#include "kernel/data/zel_statistical_tests.h"
#include "kernel/foundation/zel_array.h"
#include "kernel/foundation/zel_assert.h"
#include "kernel/foundation/zel_buffer.h"
#include "kernel/foundation/zel_c_locale.h"
#include "kernel/foundation/zel_diagnostics.h"
#include "kernel/foundation/zel_dmpi.h"
#include "kernel/foundation/zel_dom.h"
#include "kernel/foundation/zel_dom_document.h"
#include "kernel/foundation/zel_dom_parser.h"
#include "kernel/foundation/zel_dom_text.h"
#include "kernel/foundation/zel_export.h"
#include "kernel/foundation/zel_file.h"
#include "kernel/foundation/zel_hash_table.h"
#include "kernel/foundation/zel_msg.h"
#include "kernel/foundation/zel_mutex.h"
#include "kernel/foundation/zel_process.h"
#include "kernel/foundation/zel_replace_file.h"
#include "kernel/foundation/zel_sort.h"
#include "kernel/foundation/zel_status.h"
#include "kernel/foundation/zel_string.h"
#include "kernel/foundation/zel_system_variables.h"
#include "kernel/foundation/zel_text_lines.h"
#include "kernel/foundation/zel_thread_slot.h"
#include "kernel/foundation/zel_unls.h"
#include "kernel/foundation/zel_xml_input.h"
#include "kernel/foundation/zel_xml_ostream.h"
#include "kernel/params/zel_assoc_seq_pat_parameters.h"
#include "kernel/params/zel_classification_parameters.h"
#include "kernel/params/zel_clustering_parameters.h"
#include "kernel/params/zel_cursor_type.h"
#include "kernel/params/zel_data_cursor.h"
#include "kernel/params/zel_data_sample.h"
#include "kernel/params/zel_desc_quant_sample_parameters.h"
#include "kernel/params/zel_function.h"
#include "kernel/params/zel_generic_parameters.h"
#include "kernel/params/zel_item_constraints.h"
#include "kernel/params/zel_mining_parameters.h"
#include "kernel/params/zel_output_cursor.h"
#include "kernel/params/zel_parameter_types.h"
#include "kernel/params/zel_prediction_parameters.h"
#include "kernel/params/zel_taxonomy_path.h"
#include "kernel/params/zel_term.h"
#include "kernel/params/zel_time_series_parameters.h"
#include "kernel/params/zel_value_mapping.h"
#include "kernel/results/zel_basic_descr_stats_result.h"
#include "kernel/results/zel_basic_partition.h"
#include "kernel/results/zel_classification_result.h"
#include "kernel/results/zel_clustering_result.h"
#include "kernel/results/zel_descr_stats_quant_result.h"
#include "kernel/results/zel_dmatrix.h"
#include "kernel/results/zel_fields_statistics.h"
#include "kernel/results/zel_matrix.h"
#include "kernel/results/zel_partition.h"
#include "kernel/results/zel_pmml_texts.h"
#include "kernel/results/zel_prediction_result.h"
#include "kernel/results/zel_result.h"
#include "kernel/results/zel_result_records.h"
#include "kernel/results/zel_result_text.h"
#include "kernel/results/zel_result_type.h"
#include "kernel/results/zel_statistics_filter.h"
#include "kernel/results/zel_value_similarity.h"

namespace zel_kernel_interface_test {

// The main check happens at link time: a function that is not exported stops the program from
// being built at all. The values compared at run time are light checks that the call arrived, so
// several results are simply dropped. When a public header is added, one use of something from it
// belongs in the test of its directory.
TEST(KernelInterface, FoundationIsReachableThroughTheSharedLibrary) {
    // zel_array.h: the numeric text form, written and read back.
    ZELArray<double> values(0.0, 2);
    // The 2 given to the constructor is not a number of entries: the array starts empty, and
    // size() is 2 only after the two additions.
    values.addAsLast(1.5);
    values.addAsLast(-2.0);
    std::stringstream text;
    ZELArrayIO<double>::saveNumeric(text, &values);
    // loadNumeric returns a new array that the caller owns, so it goes straight into a unique_ptr.
    // The ASSERT that follows keeps a failed load from being dereferenced.
    std::unique_ptr<ZELArray<double>> back(ZELArrayIO<double>::loadNumeric(text));
    ASSERT_NE(nullptr, back);
    EXPECT_EQ(2, back->size());
    EXPECT_EQ(-2.0, back->get(1));

    zelFlushAllStreams();                                            // zel_assert.h
    // The request is a minimum. The buffer is shared and may already be larger, so the check is
    // for at least 10 and not for exactly 10.
    ZELBuffer::extend(10);                                           // zel_buffer.h
    EXPECT_GE(ZELBuffer::size(), 10);
    EXPECT_EQ(2.5, zelStrtodC("2.5", nullptr));                      // zel_c_locale.h
    {
        // The block keeps the capture to this single message. The text is compared without a line
        // feed because zelDiagnostic adds none.
        ZELDiagnosticCapture capture;                                // zel_diagnostics.h
        zelDiagnostic("seen");
        EXPECT_EQ("seen", capture.text());
    }
    EXPECT_EQ(0, ZELDMPI::myTaskId());                               // zel_dmpi.h
    EXPECT_TRUE(DOMString().isNull());                               // zel_dom.h
    const char pmml[] = "<PMML version=\"1.1\"/>";
    // sizeof counts the terminating zero, which is not part of the document, so the length is 22 -
    // 1 = 21. The block points to the array, which therefore has to stay alive during the parse.
    ZELDMemData block{pmml, static_cast<long>(sizeof pmml - 1), 0};
    ZELDOMDocument document;                                         // zel_dom_document.h
    // A null context is accepted here, and a well-formed document gives status 0.
    EXPECT_EQ(0, ZELDOMDocument::parseDocument(block, 0, nullptr, document));
    EXPECT_NE(nullptr, zelXMLMemoryManager());                       // zel_dom_parser.h
    EXPECT_EQ("ab", zelDOMNarrow(u"ab", ZELString::getDefaultConverter()));   // zel_dom_text.h
    EXPECT_FALSE(ZELUFile::getTempDirectory().empty());              // zel_file.h
    ZELHashTable table;                                              // zel_hash_table.h
    // The index itself is not compared with a fixed number; what counts is that lookup finds the
    // same index that convert gave to the name.
    const long index = table.convert("a");
    EXPECT_EQ(index, table.lookup("a"));
    ZELMsg::getInstance();                                           // zel_msg.h
    EXPECT_GT(ZELMutex::getCurrentThreadID(), 0);                    // zel_mutex.h
    ZELUProcess::atTheEnd(nullptr);                                  // zel_process.h
    // The callback reports success, so the false result must come from replacing the file and not
    // from writing its content.
    EXPECT_FALSE(zelReplaceFile("", [](std::ostream&) { return true; }));   // zel_replace_file.h
    double keys[] = {3, 1, 2};
    zelInsertSort(keys, 3);                                          // zel_sort.h
    // The keys 3, 1, 2 are sorted in place, so the smallest one, 1, has to come first.
    EXPECT_EQ(1, keys[0]);
    EXPECT_EQ(ZEL_STATUS_ERROR, zelWorseStatus(ZEL_STATUS_WARNING, ZEL_STATUS_ERROR));   // zel_status.h
    int ok = 0;
    EXPECT_EQ(0.5, zelStringToRealC("0.5", ok));                     // zel_string.h
    // The first line ends with a carriage return and a line feed. zelReadLine must remove both, or
    // the comparison with "one" fails.
    std::stringstream lines("one\r\ntwo\n");
    std::string line;
    std::string variable;
    // The variables are cleared before and after the check, so that it starts from a known state
    // and leaves nothing behind for the other tests in this process.
    zelClearSystemVariables();                                       // zel_system_variables.h
    zelSetSystemVariable("ZEL_INTERFACE_CHECK", "1");
    EXPECT_TRUE(zelSystemVariable("ZEL_INTERFACE_CHECK", variable));
    zelClearSystemVariables();
    EXPECT_TRUE(zelReadLine(lines, line));                           // zel_text_lines.h
    EXPECT_EQ("one", line);
    ZELThreadSlot<int> slot;                                         // zel_thread_slot.h
    // get() returns a reference to the calling thread's value and peek() a pointer to it, so a
    // value stored through the first is seen through the second.
    slot.get() = 7;
    EXPECT_EQ(7, *slot.peek());
    EXPECT_EQ(2, ZELUNLS::countWords("two words"));                  // zel_unls.h
    // The source is only built and destroyed. No file of that name is needed because nothing here
    // parses it.
    std::unique_ptr<ZELDXMLInputSource> source(new ZELDXMLInputSource("model.xml"));   // zel_xml_input.h
    std::ostringstream xml;
    // The writer is declared after its stream and is therefore destroyed first. That order
    // matters, since the destructor may still write pending output to the stream.
    ZELUXMLostream out(xml);                                         // zel_xml_ostream.h
    out.writeAttr("a", "b");
}

TEST(KernelInterface, DataIsReachableThroughTheSharedLibrary) {
    ZELCategoricalField categorical;                                 // zel_categorical_field.h
    ZELNumericField numeric(2.0);                                    // zel_numeric_field.h, zel_field.h
    EXPECT_EQ(2.0, numeric.getRealValue());
    ZELContinuousStatistics continuous;                              // zel_continuous_statistics.h
    // The result of this update is not looked at, while the discrete counterpart below must report
    // 0.
    continuous.update(1.0, 1, 1);
    ZELDiscreteStatistics discrete;                                  // zel_discrete_statistics.h
    EXPECT_EQ(0, discrete.update(0, 1, 1));
    EXPECT_EQ(nullptr, zelDataInputName(nullptr));                  // zel_data_input.h
    int ok = 0;
    EXPECT_EQ(12, ZELDataSourceInput::stringToInteger("12", ok));    // zel_data_source_input.h
    ZELOutputFieldDescr descr(5);                                       // zel_field_descr.h
    // Asking for an unregistered name gives null instead of creating a mapping.
    EXPECT_EQ(nullptr, ZELDNameMapping::get("no such mapping"));      // zel_name_mapping.h
    ZELDNormalizedField normalized;                                  // zel_normalized_field.h
    // A signature is allocated for the caller, and freeSignature is its counterpart. Passing it on
    // directly leaves nothing to release later.
    ZELExtendedFieldType::freeSignature(ZELExtendedFieldType::signature(ZEL_SINGLE));   // zel_predicate.h
    char* row = zelRecordDataNum(nullptr, "x", 1.0);                 // zel_row_string.h
    // The row is allocated by the library and goes back through zelRecordDataFree. The ASSERT ends
    // the test if there is no row to free.
    ASSERT_NE(nullptr, row);
    zelRecordDataFree(row);
    // typeid needs the type information of the class from the library, so this line tests the
    // export without building an object. The address itself can't be null; linking is the real
    // check.
    EXPECT_NE(nullptr, &typeid(ZELInSampleFilter));                  // zel_sample_filter.h
    ZELDSingleRecordFeeder feeder;                                   // zel_single_record_feeder.h
    // Only the sign is checked: an index for 10 values and the quantile 0.5 must not be negative.
    EXPECT_LE(0, ZELSortFilter::getQuantIndex(10, 0.5));             // zel_sort_filter.h
    ZELDChiSquareResult chiSquare;                                   // zel_statistical_tests.h
    // A freshly built result has no partition names yet, so index 0 gives null.
    EXPECT_EQ(nullptr, chiSquare.getPartitionName(0));
    // zel_input_filter.h, zel_lookaside_buffer.h, zel_record_buffer.h,
    // zel_record_filter.h: classes built over a data source; their vtables
    // must be exported.
    EXPECT_NE(nullptr, &typeid(ZELInputFilter));
    EXPECT_NE(nullptr, &typeid(ZELLookasideBuffer));
    EXPECT_NE(nullptr, &typeid(ZELRecordBuffer));
    EXPECT_NE(nullptr, &typeid(ZELRecordFilter));
}

TEST(KernelInterface, ParametersAreReachableThroughTheSharedLibrary) {
    // This program reads no parameter file, so the static getters in this test return their
    // initial values: no taxonomy here and no result file further down.
    EXPECT_EQ(0, ZELAssocSeqPatParameters::taxonomyPresent());       // zel_assoc_seq_pat_parameters.h
    ZELClassificationParameters::getInputFields();                   // zel_classification_parameters.h
    ZELClusPredParameters::getActiveFields();                        // zel_clustering_parameters.h
    // Both variables are given a defined value first, because the input is not a valid field
    // description and the reader may leave them untouched.
    ZEL_FieldType kind{};
    ZEL_Cardinality cardinality{};
    std::istringstream field("garbage");
    ZELDataCursorAux::readFieldParams(field, kind, cardinality);    // zel_data_cursor.h, zel_cursor_type.h
    ZELArray<ZELDDataSample*> samples(nullptr, 2);
    // EXPECT_GT(0, x) asks for a negative status, which is how loading reports a file that can't
    // be opened.
    EXPECT_GT(0, ZELDDataSample::loadDataSamples("/nonexistent/samples", samples));   // zel_data_sample.h
    ZELDescQuantSampleParameters::getStatsFields();                  // zel_desc_quant_sample_parameters.h
    // The text is an array and not a pointer to a literal, because zelStrToUpper changes the
    // characters in place.
    char text[] = "abc";
    zelStrToUpper(text);                                             // zel_function.h
    EXPECT_STREQ("ABC", text);
    EXPECT_EQ(nullptr, ZELGenericParameters::getResultFile());        // zel_generic_parameters.h
    ZELDItemConstraints constraints;                                 // zel_item_constraints.h
    ZELMiningParameters::getDataCursor();                            // zel_mining_parameters.h
    EXPECT_NE(nullptr, &typeid(ZELFlatFileOutputCursor));            // zel_output_cursor.h
    ZELPredictionParameters::getValueField();                        // zel_prediction_parameters.h, zel_parameter_types.h
    ZELDTaxonomyPath path;                                           // zel_taxonomy_path.h
    std::istringstream noTerm("");
    ZELTerm<double>* term = nullptr;                                 // zel_term.h
    // A failed read gives a negative status and must leave term null, so the test has nothing to
    // delete.
    EXPECT_GT(0, ZELTerm<double>::readTerm(noTerm, "f", ZEL_FieldType{}, ZEL_SINGLE, nullptr, term));
    EXPECT_EQ(nullptr, term);
    ZELTimeSeriesParameters::setSequenceIdField(nullptr);            // zel_time_series_parameters.h
    EXPECT_EQ(nullptr, ZELDValueMapping::get("no such mapping"));     // zel_value_mapping.h
}

TEST(KernelInterface, ResultsAreReachableThroughTheSharedLibrary) {
    ZELArray<long> counts(0, 2);
    // The array holds one entry after this call; writing it as an XML array has to return 0.
    counts.addAsLast(3);
    std::ostringstream xml;
    ZELUXMLostream out(xml);
    EXPECT_EQ(0, zelpmml::writeArray(out, &counts));                 // zel_basic_descr_stats_result.h
    ZELDBasicPartition basic;                                        // zel_basic_partition.h
    // Classes that are not built here are reached through typeid, which needs no constructor
    // arguments but still requires their type information to be exported.
    EXPECT_NE(nullptr, &typeid(ZELDClassificationResult));           // zel_classification_result.h
    ZELDCluster cluster;                                             // zel_clustering_result.h
    EXPECT_NE(nullptr, &typeid(ZELDDescrStatsQuantResult));          // zel_descr_stats_quant_result.h
    ZELDSymmMatrix<double> matrix(2);                                   // zel_dmatrix.h
    EXPECT_NE(nullptr, &typeid(ZELFieldsStatistics));                // zel_fields_statistics.h
    std::ostringstream matrixText;
    ZELMatrixWrite(matrixText, 0, 1.5);                              // zel_matrix.h
    ZELDPartition partition;                                         // zel_partition.h
    // Taking the address is enough to make the linker look for the function, so it is not called
    // and needs no arguments.
    EXPECT_NE(nullptr, &zelCheckPMMLTexts);                          // zel_pmml_texts.h
    zelRegionPosition("1");                                          // zel_prediction_result.h
    EXPECT_STRNE("", pmmlApplicationName);                           // zel_result.h
    ZELModelPredictedClass record;                                   // zel_result_records.h
    // The constructor has to clear this member, since nothing has been assigned to the record
    // before the check.
    EXPECT_EQ(0, record.classLabelSet);
    std::ostringstream number;
    // The number is written in its short form, without padding zeros or an exponent.
    zelWriteResultReal(number, 0.25);                                // zel_result_text.h
    EXPECT_EQ("0.25", number.str());
    EXPECT_EQ(ZELDResTypeCheck::ZEL_UNKNOWN_FILE, ZELDResTypeCheck("", 0).resultTypeId);   // zel_result_type.h
    EXPECT_NE(nullptr, &typeid(ZELStatisticsMethods));               // zel_statistics_filter.h
    // Being inline, this function is compiled into the test itself. Two equal values give the
    // highest similarity, 1.0.
    EXPECT_EQ(1.0, zelDemoValueSimilarity(2.0, 2.0, 1.0));            // zel_value_similarity.h (inline)
}

TEST(KernelInterface, TheCodeGeneratorIsReachableThroughTheSharedLibrary) {
    ZELDGenArgList arguments;                                        // zel_gen_arglist.h
    // The type and the name together make up one argument, so the count after this call is 1 and
    // not 2.
    arguments.add(ZELDGenTypeIdent("int"), ZELDGenIdent("a"));       // zel_gen_expr.h, zel_gen_types.h
    EXPECT_EQ(1, arguments.getCount());
    EXPECT_FALSE(ZELDGenIdent::makeId("a").empty());
    const double values[] = {1.0, 2.0};
    // The initializer receives the number of values and a pointer to them, so the 2 must agree
    // with the length of the array above.
    ZELDGenArrayInitializer initializer(2, values);                  // zel_gen_array.h
    EXPECT_EQ(1, initializer.isArray());
    EXPECT_NE(nullptr, &typeid(ZELDGenCProgram));                    // zel_gen_languages.h, zel_gen_program.h
    EXPECT_NE(nullptr, &typeid(ZELDGenCModel));                      // zel_gen_c_model.h
    EXPECT_NE(nullptr, &typeid(ZELDGenCppModel));                    // zel_gen_cpp_model.h
    // The quote inside the text is a character that needs escaping in generated source. Only the
    // presence of a result is checked here, not its exact form.
    EXPECT_FALSE(zelGenLiteralText("a\"b").empty());                 // zel_gen_escape.h
    ZELDGenModel::ModelId id;                                        // zel_gen_model.h
    // An id built without arguments already supplies a usable name, zelModel.
    EXPECT_STREQ("zelModel", id.forNames());
    // newstr returns memory from new[], so the holder must be the array form of unique_ptr, which
    // releases it with delete[].
    std::unique_ptr<char[]> copy(ZELDUStdString::newstr("x"));       // zel_gen_string.h
    EXPECT_STREQ("x", copy.get());
    char text[] = "abc";
    // This is the code generator's own upper-case function, separate from zelStrToUpper above. It
    // also works in place and needs a writable array.
    ZELDGenUtil::strtoupper(text);                                   // zel_gen_util.h
    EXPECT_STREQ("ABC", text);
}

}  // namespace zel_kernel_interface_test
