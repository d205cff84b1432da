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
// The counts as a JSON line: {"type":"counts","action":"check","files":36,...}.
std::string checkSummaryJson(const delivery::DeliveryReport& report);

// "checked 36 files in 6 sets, 2 materials: 3 problems".
std::string checkSummary(const delivery::DeliveryReport& report);

// --check: lists the PATHs' files, checks the delivery they make, prints each problem
// and (unless quiet) the summary. Success when there is none, SomeFailed on a problem or a folder not
// read, UsageError when a PATH cannot be read.
int checkDelivery(const Options& options, platform::Output& output);

} // namespace cli
