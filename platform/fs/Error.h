#pragma once

#include <string>
#include <utility>

namespace platform {

// The one way the layers below the widgets say that something could not be done: the
// errno value behind it (0 where the system gave none) and, where the caller knows more
// than the system, the words for the user. A default Error is no failure. A function
// that can fail returns an Error, or a Result with its value.
//
// Only the disk seam speaks errno values as the system calls do: the tables of calls
// that tests wrap (FileSystemCalls, DurableFileCalls), the rename a batch is handed
// (batch::RenameFn) and the two functions built on them (renameNoReplace,
// writeFileDurably), so that a fake can fail with any errno value in one word.
class Error {
public:
    Error() = default;
    explicit Error(int code, std::string text = {}) : m_code(code), m_text(std::move(text)) {}
    // A failure in words alone, such as a damaged file.
    static Error inWords(std::string text) { return Error(0, std::move(text)); }

    bool failed() const { return m_code != 0 || !m_text.empty(); }
    int code() const { return m_code; }
    // The words: those given, or else the system's own for the code, in lower case
    // ("no such file or directory").
    std::string text() const;

    // The same failure, its words led by what was being done: "cannot read x: " + text().
    Error within(const std::string& doing) const { return Error(m_code, doing + ": " + text()); }

private:
    int m_code = 0;
    std::string m_text;
};

// The errno value of the system call that just failed, as an Error.
Error lastSystemError();

// The system's words for an errno value, in lower case ("permission denied").
std::string systemText(int code);

// A value, or the Error that kept it from being made.
template <typename T>
class Result {
public:
    Result(T value) : m_value(std::move(value)) {}
    Result(Error error) : m_error(std::move(error)) {}

    bool ok() const { return !m_error.failed(); }
    const Error& error() const { return m_error; }
    T& operator*() { return m_value; }
    const T& operator*() const { return m_value; }
    T* operator->() { return &m_value; }
    const T* operator->() const { return &m_value; }

private:
    T m_value{};
    Error m_error;
};

} // namespace platform
