// The environment of the File-page view tests: the shared scratch-folder environment whose main
// window also records commands, device changes, close requests and key presses.
#pragma once

#include <gtest/gtest.h>

#include "AppTestEnv.h"
#include "QtTestSupport.h"

namespace filepage {

using apptest::Click;
using apptest::CTestApp;
using apptest::DoubleClick;
using apptest::Mouse;
using apptest::ProgramDir;
using apptest::Pump;
using apptest::Wheel;

// Records commands, device changes, close requests and key presses as well.
class CRecorder : public apptest::CRecorder {
public:
    CRecorder() : apptest::CRecorder(true) {}
};

class Env : public apptest::Env {
public:
    explicit Env(const std::string& extraIni = "") : apptest::Env(extraIni, true) {}
};

}  // namespace filepage
