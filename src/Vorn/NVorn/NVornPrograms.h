// What netlearn and netquery share beyond their parameter look-ups: reading
// the data file they work on, and fitting its rows to the network before
// anything is trained, recalled or written.
#ifndef VORN_NVORN_NVORNPROGRAMS_H
#define VORN_NVORN_NVORNPROGRAMS_H

#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "DataObject/Data.h"

class TNVorn;

namespace NVornPrograms {

// The file's one data set, or null after writing "Unable to open data file
// <file>" and a line break to `err` when the file cannot be read as one.
std::unique_ptr<Data> LoadData(const std::string& file, std::ostream& err);

// Selects the "Features" columns when given (Data::SetFeatures refuses
// columns the set lacks), then checks that the rows as read match the
// network's inputs and, when `outputs` is set, its outputs; a set that
// carries labels in place of outputs has none. Raises at `location`.
void FitData(const TNVorn& network, Data& data, const std::optional<std::vector<long>>& features, bool outputs,
             const char* location);

}  // namespace NVornPrograms

#endif
