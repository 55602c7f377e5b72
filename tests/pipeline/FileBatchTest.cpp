// The file batch of a conversion's final step.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "pipeline/FileBatch.h"

namespace {

namespace fs = std::filesystem;

class Folder {
public:
    Folder() {
        const char* base = std::getenv("TMPDIR");
        std::random_device random;
        m_path = fs::path(base && *base ? base : "/tmp") /
                 ("vs_filebatch_" + std::to_string(random()) + std::to_string(random()));
        fs::create_directories(m_path);
    }
    ~Folder() {
        std::error_code ignored;
        fs::remove_all(m_path, ignored);
    }
    fs::path operator/(const std::string& name) const { return m_path / name; }
    void Write(const std::string& name, const std::string& bytes) const {
        std::ofstream(m_path / name, std::ios::binary) << bytes;
    }
    // Every entry of the folder with its bytes ("<dir>" for a folder).
    std::map<std::string, std::string> Contents() const {
        std::map<std::string, std::string> contents;
        for (const auto& entry : fs::directory_iterator(m_path)) {
            std::string bytes = "<dir>";
            if (!entry.is_directory()) {
                std::ostringstream text;
                text << std::ifstream(entry.path(), std::ios::binary).rdbuf();
                bytes = text.str();
            }
            contents[entry.path().filename().string()] = bytes;
        }
        return contents;
    }

private:
    fs::path m_path;
};

TEST(FileBatch, WriteNewFileNeverReplacesAFile) {
    Folder folder;
    folder.Write("list.csv", "earlier");
    fs::create_symlink(folder / "target.csv", folder / "link.csv");  // dangling
    bool taken = false;
    for (const char* name : {"list.csv", "link.csv"}) {
        EXPECT_FALSE(FileBatch::WriteNewFile(folder / name, "new", taken)) << name;
        EXPECT_TRUE(taken) << name;
    }
    EXPECT_TRUE(FileBatch::WriteNewFile(folder / "free.csv", "new", taken));
    EXPECT_FALSE(taken);
    // The link's target is not created through it.
    EXPECT_EQ(folder.Contents(), (std::map<std::string, std::string>{
                                     {"free.csv", "new"},
                                     {"link.csv", ""},
                                     {"list.csv", "earlier"},
                                 }));
}

}  // namespace
