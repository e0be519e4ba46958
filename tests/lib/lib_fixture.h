// Every library test starts from the built-in settings set.
#pragma once

#include <gtest/gtest.h>

#include "qvfiletool.h"

class LibTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetRcInfo(); }
  void TearDown() override { ResetRcInfo(); }
  RcParam& Row(int nId) { return g_RcInfo.pParams[nId]; }
};
