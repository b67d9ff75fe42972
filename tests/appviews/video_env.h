// The environment of the playback view tests: the shared scratch-folder environment whose main
// window records the program's own messages only.
#pragma once

#include <gtest/gtest.h>

#include "AppTestEnv.h"
#include "QtTestSupport.h"

namespace videotest {

using apptest::Click;
using apptest::CRecorder;
using apptest::CTestApp;
using apptest::DoubleClick;
using apptest::Env;
using apptest::Grab;
using apptest::Mouse;
using apptest::ProgramDir;
using apptest::Pump;

}  // namespace videotest
