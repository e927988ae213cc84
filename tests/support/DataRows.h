// One row of a data set as a vector, for comparing in tests.
#ifndef TESTS_SUPPORT_DATAROWS_H
#define TESTS_SUPPORT_DATAROWS_H

#include <vector>

#include "DataObject/Data.h"

namespace TestSupport {

inline std::vector<double> InputsOf(Data& data, long row) {
    std::vector<double> v(static_cast<std::size_t>(data.GetNumInputs()));
    data.GetInputRow(row, v.data());
    return v;
}

inline std::vector<double> OutputsOf(Data& data, long row) {
    std::vector<double> v(static_cast<std::size_t>(data.GetNumOutputs()));
    data.GetOutputRow(row, v.data());
    return v;
}

}  // namespace TestSupport

#endif
