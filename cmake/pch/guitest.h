// Precompiled for the test programs with windows or the browser engine. (No Qt Test headers:
// their build-folder definition differs per target.)
#pragma once
#include "gui.h"

#include <gtest/gtest.h>
