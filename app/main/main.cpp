// The Korvane program: everything happens in the start-up of the core library.
#include <unistd.h>

#include <cstdlib>

#include "KorvaneApp.h"
#include "LogFile.h"

int main(int argc, char** argv)
{
    // The map library's web engine refuses to start as root with its sandbox; as root (CI machines,
    // containers) the program runs without it. For any other user the sandbox stays on.
    if (::geteuid() == 0 && std::getenv("QTWEBENGINE_DISABLE_SANDBOX") == nullptr) {
        ::setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
        CLogFile::GetInstance()->SetModuleName(L"korvane");
        WRITE_LOG(L"Start: running as root, the web engine's sandbox is switched off");
    }
    return KorvaneMain(argc, argv);
}
