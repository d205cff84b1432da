/*
 * Gives a test a folder of its own. The constructor creates it and the destructor deletes it, so a
 * test's files live as long as the object; names given to the other methods are relative to it.
 */
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <stdexcept>
#include <string>

// A fresh folder under the system's temporary folder, removed with everything in it
// when the test ends. Names are bytes throughout.
class TempFolder {
public:
    TempFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "tile2udim-test-XXXXXX").string();
        // mkdtemp replaces the six X in place with a free name and creates the folder.
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed");
        m_path = pattern;
    }
    ~TempFolder()
    {
        // The error code overload keeps a failed removal from throwing out of a destructor.
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    // A copy would remove the same folder a second time, while the other may still use it.
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& path() const { return m_path; }
    std::string file(const std::string& name) const { return m_path + "/" + name; }

    std::string makeFolder(const std::string& name) const
    {
        std::filesystem::create_directories(file(name));
        return file(name);
    }
    void write(const std::string& name, const std::string& content = "tile") const
    {
        std::ofstream(file(name), std::ios::binary) << content;
    }
    std::string read(const std::string& name) const
    {
        std::ifstream in(file(name), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    bool exists(const std::string& name) const
    {
        std::error_code ignored;
        // The link itself is looked at, so a dangling symbolic link exists too.
        return std::filesystem::exists(std::filesystem::symlink_status(file(name), ignored));
    }
    // The names in the folder (or one of its subfolders), sorted.
    std::set<std::string> names(const std::string& sub = {}) const
    {
        std::set<std::string> result;
        for (const auto& entry : std::filesystem::directory_iterator(sub.empty() ? m_path : file(sub)))
            result.insert(entry.path().filename().string());
        return result;
    }

private:
    std::string m_path;
};
