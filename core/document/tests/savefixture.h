// The saving tests' document: a loaded form in a private folder (see LoadTest), its file
// and the folder's entries, canonical XML of a saved file, and running a step in a child
// process (an unprivileged one when the tests run as root, so that folder permissions and
// file-size limits hold).
#pragma once

#include "core/document/savingparts.h"
#include "core/document/tests/loadfixture.h"
#include "core/document/tests/undofixture.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <set>

// The exit status of fn in a child process: 0 when it answered true.
inline int InChildProcess(const std::function<bool()>& fn, bool unprivileged) {
    fflush(nullptr);
    pid_t child = fork();
    if (child == 0) {
        if (unprivileged && geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(3);
        _exit(fn() ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

// Canonical XML of a file's form (working attributes removed).
inline std::string CanonicalFile(const std::filesystem::path& path) {
    IXMLDOMDocument2Ptr dom = NewSeparateDom();
    EXPECT_TRUE(LoadSeparateDom(dom, Utf16(ReadFileBytes(path)).c_str())) << path;
    return Canonical(dom);
}

class SaveTest : public LoadTest {
protected:
    void SetUp() override {
        LoadTest::SetUp();
        previousServices_ = SetSavingServices(SAVINGSERVICES{});
    }
    void TearDown() override {
        SetSavingServices(previousServices_);
        LoadTest::TearDown();
    }
    // Loads a sample of the private folder; its path becomes the document's file path.
    void LoadSample(const char* name) { ASSERT_TRUE(Load(_variant_t(Wide(Sample(name)).c_str()))); }
    // Loads a form text and makes path (in the private folder) its file path.
    void LoadFormText(const std::string& xml, const char* file = "form.xml") {
        ASSERT_TRUE(LoadText(xml));
        doc_->filePath = _variant_t(Wide((folder_ / file).string()).c_str());
    }
    std::set<std::string> Entries() const {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder_))
            names.insert(entry.path().filename().string());
        return names;
    }
    // A recorded change, so that the document counts as unsaved.
    void Change() { doc_->BumpChangeCount(false); }

private:
    SAVINGSERVICES previousServices_;
};
