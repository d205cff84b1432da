#pragma once

#include "actions/ReviewedPlan.h"
#include "batch/RenameQueue.h"
#include "naming/TileSets.h"
#include "platform/fs/Output.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace cli {

// Writes "tile2udim-rename: MESSAGE" on standard error.
void writeError(const std::string& message);

// How the tool prints records.
enum class RecordForm {
    Lines, // OLD -> NEW, quoted where needed
    Null,  // OLD and NEW as bytes, each ended by a NUL
    Json,  // one JSON object a line, failures among them
};

// How the tool prints the queue's files: quoted where needed, as NUL-ended bytes, or
// as JSON objects.
class Printer {
public:
    // |done| is the status a JSON record of a rename says ("renamed", "would-rename"); in
    // that form failures go to |output| too, as records, while it can be written.
    Printer(const batch::RenameQueue& queue, RecordForm form, std::string_view done = "renamed",
            platform::Output* output = nullptr);

    // The record of the file at |row| renamed to |newName|, made in |line|, which one record
    // after another reuse; in the JSON form with the file's |identity| where given.
    std::string_view record(std::size_t row, std::string_view newName, std::string& line,
                            const actions::FileIdentity* identity = nullptr) const;
    RecordForm form() const { return m_form; }
    // Says on standard error (as a "left-alone" record, in the JSON form) that the plan
    // leaves the file at |row| alone, and why (|code| is the reason's word); |newName| is the
    // name it would have had.
    void failure(bool dryRun, std::size_t row, const std::string& reason, std::string_view code,
                 std::string_view newName = {}) const;
    // Says that the rename of the file at |row| to |newName| failed, and why.
    void failed(std::size_t row, const std::string& reason, std::string_view code, std::string_view newName) const;
    // The same for a file named by its |folder| and |name|: what is "cannot rename back",
    // |status| the JSON record's.
    void failure(std::string_view what, std::string_view status, const std::string& folder, std::string_view name,
                 std::string_view newName, const std::string& reason, std::string_view code) const;
    // Says on standard error, once for the set, that the files of set are not renamed,
    // and why: "cannot rename the set 'tex/wood_u*_v*.tif' (4 files): REASON". In the
    // JSON form each of its files has its "left-alone" record besides, by failure.
    void setFailure(bool dryRun, const naming::UvSet& set, std::size_t files, const std::string& reason) const;
    // Says on standard error that |set| is renamed as names of |form| all the same, though
    // its names show otherwise (|seen|): "renaming the set 'tex/wood_u*_v*.tif' as uv0
    // names, as --ignore-base asks, though this set has no tile in row v0 or column u0".
    void setAsGiven(bool dryRun, const naming::UvSet& set, std::string_view form, const std::string& seen) const;

private:
    // A folder as the start of its files' paths ("tex/", or nothing for "."), and
    // whether that alone makes them quoted. It ends in a slash, so no " -> " runs
    // across it into a name: a path needs quoting when its folder or its name does.
    struct Prefix {
        std::string text;
        bool quoted;
        std::string jsonFolder; // as the JSON's "folder" gives it
    };

    void appendPath(std::string& line, std::size_t row, std::string_view name) const;

    const batch::RenameQueue& m_queue;
    RecordForm m_form;
    std::string m_done;
    platform::Output* m_output;
    std::vector<Prefix> m_prefixes; // per queue folder
};

// A JSON record: its status, the old and new paths of the file named in |folder|, the
// folder, the bare names, and the reason with its word when there is one.
std::string jsonRecord(std::string_view status, const std::string& folder, std::string_view name, std::string_view newName,
                       std::string_view reason = {}, std::string_view code = {});

// The header object that starts every --json output: the JSON's version, the tool, the
// |action| ("rename", "apply", "undo", "sets", "check", "history") and whether it is a dry
// run; for an action that reads tile names, the conversion (from, to, udim_separator,
// ignore_base), which --apply takes its plan's from, or only its from form (|fromOnly|: the
// actions that read names and rename none).
std::string jsonHeader(std::string_view action, bool dryRun, const naming::Conversion* conversion = nullptr,
                       bool ignoreBase = false, bool fromOnly = false);

} // namespace cli
