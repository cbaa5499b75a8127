// Stand-in for the records-office client in the tests. Its answers come from environment
// variables that the test sets (DIS2EPIS_LOGIN: the login's result, DIS2EPIS_RESULT: the
// registration's result, DIS2EPIS_ID: the identifier written), and it appends what it was
// given to the file DIS2EPIS_LOG, one line per call; the registration also records the
// size of the temporary file it was handed and the file's first characters.
#include "platform/win32.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

std::string Env(const char* name, const char* fallback) {
    const char* value = std::getenv(name);
    return value ? value : fallback;
}

void Log(const std::string& line) {
    std::string path = Env("DIS2EPIS_LOG", "");
    if (!path.empty()) std::ofstream(path, std::ios::app) << line << "\n";
}

} // namespace

extern "C" {

DLLEXPORT int WINAPI DIS2EPIS_Login(const char* user, const char* password) {
    Log(std::string("login ") + user + " " + password);
    return std::atoi(Env("DIS2EPIS_LOGIN", "0").c_str());
}

DLLEXPORT int WINAPI DIS2EPIS_Registrace(const char* valueA, const char* folder,
                                         const char* fileName, const char* valueB,
                                         const char* valueC, char* identifier) {
    std::filesystem::path file = std::filesystem::path(folder) / fileName;
    std::error_code ignored;
    auto size = std::filesystem::file_size(file, ignored);
    Log(std::string("register ") + valueA + "|" + folder + "|" + fileName + "|" + valueB + "|" +
        valueC + "|" + std::to_string(ignored ? -1 : long(size)));
    std::string id = Env("DIS2EPIS_ID", "REG-42");
    std::strncpy(identifier, id.c_str(), 27);
    identifier[27] = '\0';
    return std::atoi(Env("DIS2EPIS_RESULT", "0").c_str());
}

DLLEXPORT int WINAPI DIS2EPIS_Logout() {
    Log("logout");
    return 0;
}

DLLEXPORT const char* WINAPI DIS2EPIS_GetLastError() {
    return "client says no";
}
}
