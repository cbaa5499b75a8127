/*
 * Writes failure messages to standard error and, if the log file already exists, to its end.
 * Errors raised inside xmlsec take the same path once the callback is installed. The log path is
 * worked out anew for each line and no file stays open between lines.
 */
#include "gateway/sealwright/log.h"

#include <xmlsec/xmlsec.h>
#include <xmlsec/errors.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace sealwright {

namespace {

void SecurityError(const char* file, int line, const char*, const char* errorObject,
                   const char* errorSubject, int reason, const char* message) {
    char text[2048];
    // Missing strings are replaced by empty ones, since %s must not be given null. Longer messages
    // are cut to fit the buffer.
    snprintf(text, sizeof text,
             "\nerror on file:%s line:%d \n\terror object:%s error subject:%s reason: %d "
             "message: %s GetLastError: %lx",
             file ? file : "", line, errorObject ? errorObject : "",
             errorSubject ? errorSubject : "", reason, message ? message : "",
             static_cast<unsigned long>(errno));
    LogLine(text);
}

} // namespace

std::string LogPath() {
    std::string folder;
    // A variable that is set but empty counts as unset. With only HOME=/home/u the result is
    // /home/u/.local/state/pennet/xmlsig.log.
    if (const char* state = std::getenv("XDG_STATE_HOME"); state && *state)
        folder = state;
    else if (const char* home = std::getenv("HOME"); home && *home)
        folder = std::string(home) + "/.local/state";
    else
        folder = "/tmp";
    return folder + "/pennet/xmlsig.log";
}

void LogLine(const std::string& line) {
    fprintf(stderr, "%s\n", line.c_str());
    // Appended only to a log that someone created: the library never makes the file.
    int fd = open(LogPath().c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return;
    std::string text = line + "\n";
    // Text and newline go out in one appending write, so that lines from several processes do not
    // mix.
    ssize_t written = write(fd, text.data(), text.size());
    (void)written;
    close(fd);
}

void RouteSecurityErrorsToLog() {
    xmlSecErrorsSetCallback(&SecurityError);
}

} // namespace sealwright
