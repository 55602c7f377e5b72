// The file batch of a conversion's final step: the files a commit replaces are kept aside until
// the conversion's outcome is known, and put back when it does not stand.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "pipeline/FileBatch.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;

// A temporary folder whose entries a test compares before and after a batch.
class Folder : public support::TempDir {
public:
    Folder() : TempDir("vs_filebatch") {}
    // Every entry of the folder with its bytes ("<dir>" for a folder).
    std::map<std::string, std::string> Contents() const {
        std::map<std::string, std::string> contents;
        for (const auto& entry : fs::directory_iterator(path())) {
            contents[entry.path().filename().string()] =
                entry.is_directory() ? "<dir>" : support::ReadBytes(entry.path());
        }
        return contents;
    }
    ino_t Inode(const std::string& name) const {
        struct stat status {};
        EXPECT_EQ(::lstat((path() / name).c_str(), &status), 0) << name;
        return status.st_ino;
    }
};

// A folder that holds an earlier run's a.xml and b.xml, and a batch that writes a.xml, b.xml
// and the new c.xml over them.
struct ReRun {
    Folder folder;
    std::vector<std::u16string> written;
    std::map<std::string, std::string> before;

    ReRun() {
        folder.Write("a.xml", "earlier a");
        folder.Write("b.xml", "earlier b");
        before = folder.Contents();
    }
    void Commit(FileBatch& batch) {
        for (const char* name : {"a.xml", "b.xml", "c.xml"}) {
            ASSERT_TRUE(batch.Add(folder.PathOf(name), std::string("new ") + name));
        }
        ASSERT_TRUE(batch.Commit(written));
        EXPECT_EQ(ReadNew("a.xml"), "new a.xml");
    }
    std::string ReadNew(const std::string& name) { return folder.Contents()[name]; }
};

TEST(FileBatch, PutBackRestoresTheReplacedFilesAndListsOnlyTheNewNames) {
    ReRun run;
    const ino_t earlierA = run.folder.Inode("a.xml");
    FileBatch batch;
    run.Commit(batch);
    batch.PutBack(run.written);
    // Everything but the new name is as before, down to the file itself.
    std::map<std::string, std::string> expected = run.before;
    expected["c.xml"] = "new c.xml";
    EXPECT_EQ(run.folder.Contents(), expected);
    EXPECT_EQ(run.folder.Inode("a.xml"), earlierA);
    EXPECT_EQ(run.written, std::vector<std::u16string>{run.folder.PathOf("c.xml")});
}

TEST(FileBatch, KeepDropsTheReplacedFiles) {
    ReRun run;
    FileBatch batch;
    run.Commit(batch);
    batch.Keep();
    EXPECT_EQ(run.folder.Contents(), (std::map<std::string, std::string>{
                                         {"a.xml", "new a.xml"},
                                         {"b.xml", "new b.xml"},
                                         {"c.xml", "new c.xml"},
                                     }));
    EXPECT_EQ(run.written.size(), 3u);
}

TEST(FileBatch, ABatchEndedWithoutADecisionPutsTheReplacedFilesBack) {
    ReRun run;
    {
        FileBatch batch;
        run.Commit(batch);
    }
    std::map<std::string, std::string> expected = run.before;
    expected["c.xml"] = "new c.xml";
    EXPECT_EQ(run.folder.Contents(), expected);
}

TEST(FileBatch, ACommitStoppedByADirectoryCanBePutBackWhole) {
    // b.xml is a directory: the rename cannot replace it. a.xml was replaced before it, c.xml
    // never is.
    Folder folder;
    folder.Write("a.xml", "earlier a");
    fs::create_directory(folder.path() / "b.xml");
    folder.Write("b.xml/inside", "kept");
    const auto before = folder.Contents();
    FileBatch batch;
    std::vector<std::u16string> written;
    for (const char* name : {"a.xml", "b.xml", "c.xml"}) {
        ASSERT_TRUE(batch.Add(folder.PathOf(name), "new"));
    }
    EXPECT_FALSE(batch.Commit(written));
    EXPECT_EQ(written, std::vector<std::u16string>{folder.PathOf("a.xml")});
    batch.PutBack(written);
    EXPECT_TRUE(written.empty());
    EXPECT_EQ(folder.Contents(), before);
    EXPECT_EQ(folder.Contents().count("c.xml"), 0u);
}

TEST(FileBatch, WriteNewFileNeverReplacesAFile) {
    Folder folder;
    folder.Write("list.csv", "earlier");
    fs::create_symlink(folder.path() / "target.csv", folder.path() / "link.csv");  // dangling
    bool taken = false;
    for (const char* name : {"list.csv", "link.csv"}) {
        EXPECT_FALSE(FileBatch::WriteNewFile(folder.path() / name, "new", taken)) << name;
        EXPECT_TRUE(taken) << name;
    }
    EXPECT_TRUE(FileBatch::WriteNewFile(folder.path() / "free.csv", "new", taken));
    EXPECT_FALSE(taken);
    // The link's target is not created through it.
    EXPECT_EQ(folder.Contents(), (std::map<std::string, std::string>{
                                     {"free.csv", "new"},
                                     {"link.csv", ""},
                                     {"list.csv", "earlier"},
                                 }));
}

}  // namespace
