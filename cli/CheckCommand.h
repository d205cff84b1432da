#pragma once

#include "cli/CommandLine.h"
#include "delivery/DeliveryCheck.h"
#include "platform/fs/Output.h"

#include <string>
#include <vector>

namespace cli {

// One line of --check: "tex/skin_Normal .png: skin_Normal lacks 1005, 1012, which
// skin_BaseColor has", the file's path for a problem of one file, else the set's
// folder and prefix with its extension as --sets writes them. folders are the paths
// of the report's folder indices.
std::string problemLine(const delivery::DeliveryReport& report, const delivery::Problem& problem,
                        const std::vector<std::string>& folders);

// The same problem as one JSON object a line: its kind ("missing-tiles"), folder,
// set (prefix and extension), tiles, file where it is one file's, and message.
std::string problemJson(const delivery::DeliveryReport& report, const delivery::Problem& problem,
                        const std::vector<std::string>& folders);
// One tile file of the check as a JSON line, with the header read: its path (file),
// folder, set (prefix and extension), UDIM number (tile) and header ("read", "damaged"
// with the reason, or "not-read" for a format the check does not read); a header read
// adds width, height, channels, sample_type ("8-bit", "16-bit float", ...), levels and parts.
std::string fileJson(const delivery::DeliveryReport& report, std::size_t set, std::size_t tile,
                     const std::vector<naming::SetMember>& files, const std::vector<std::string>& folders);
// The counts as a JSON line: {"type":"counts","action":"check","files":36,...}.
std::string checkSummaryJson(const delivery::DeliveryReport& report);

// "checked 36 files in 6 sets, 2 materials: 3 problems".
std::string checkSummary(const delivery::DeliveryReport& report);

// Why a check of files (that many, distinct) found no tile name of form, and which -f
// would read their names: "--check found no tile name of the form udim among 12 files: 12
// are u/v names counted from 1, which -f uv reads"; others as the report's otherForms.
std::string nothingToCheck(naming::Form form, std::size_t files, const std::vector<naming::FormCount>& others);

// --check: lists the PATHs' files, checks the delivery they make, prints each problem
// and (unless quiet) the summary; with --json each tile file with its header first.
// Success when there is none, SomeFailed on a problem, a folder not read or no tile
// name of the form at all, UsageError when a PATH cannot be read.
int checkDelivery(const Options& options, platform::Output& output);

} // namespace cli
