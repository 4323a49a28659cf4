#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

/** A fresh directory under the system's temporary folder, removed with its
    contents on destruction.
*/
class TempDirectory
{
public:
    TempDirectory()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "plumtide-engine-XXXXXX").string();

        if (::mkdtemp (pattern.data()) == nullptr)
            throw std::runtime_error ("cannot create a temporary directory");

        path = pattern;
    }

    ~TempDirectory()
    {
        std::error_code ignored;
        std::filesystem::remove_all (path, ignored);
    }

    TempDirectory (const TempDirectory&) = delete;
    TempDirectory& operator= (const TempDirectory&) = delete;

    /** Writes text to a file in this directory and returns its full path. */
    std::string write (const std::string& name, const std::string& text) const
    {
        const auto file = (path / name).string();
        std::ofstream (file, std::ios::binary) << text;
        return file;
    }

    std::filesystem::path path;
};
