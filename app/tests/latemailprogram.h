// A desktop mail helper ("xdg-email") for tests that, like a real mail program, reads
// its attachment only later: once the file "go" appears in its folder, it copies the
// attachment to "read-SUBJECT". Put first on the PATH; the caller restores the PATH.
#pragma once

#include <QElapsedTimer>
#include <QThread>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>

// Installs the helper in folder/bin and puts that first on the PATH (pathBefore
// following it); answers the helper's folder.
inline std::filesystem::path InstallLateReadingMailProgram(const std::filesystem::path& folder,
                                                           const std::string& pathBefore) {
    namespace fs = std::filesystem;
    const fs::path bin = folder / "bin";
    fs::create_directories(bin);
    std::ofstream(bin / "xdg-email", std::ios::binary)
        << "#!/bin/sh\n"
           "dir='" +
               bin.string() +
               "'\n"
               "subject=''; attach=''\n"
               "while [ $# -gt 0 ]; do\n"
               "  case \"$1\" in\n"
               "    --subject) subject=\"$2\"; shift ;;\n"
               "    --attach) attach=\"$2\"; shift ;;\n"
               "  esac\n"
               "  shift\n"
               "done\n"
               "( i=0\n"
               "  while [ ! -e \"$dir/go\" ] && [ $i -lt 400 ]; do sleep 0.05; i=$((i+1)); done\n"
               "  cat \"$attach\" > \"$dir/read-$subject.part\" && "
               "mv \"$dir/read-$subject.part\" \"$dir/read-$subject\" ) >/dev/null 2>&1 &\n";
    fs::permissions(bin / "xdg-email", fs::perms::owner_all);
    setenv("PATH", (bin.string() + ":" + pathBefore).c_str(), 1);
    return bin;
}

// Lets the helper read now, and waits (at most 15 s) until it has read the attachments
// of the mails with these subjects.
inline void LetMailProgramRead(const std::filesystem::path& bin,
                               std::initializer_list<const char*> subjects) {
    namespace fs = std::filesystem;
    std::ofstream(bin / "go").flush();
    QElapsedTimer waited;
    waited.start();
    for (const char* subject : subjects)
        while (!fs::exists(bin / (std::string("read-") + subject)) && waited.elapsed() < 15000)
            QThread::msleep(20);
}
