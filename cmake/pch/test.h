// Precompiled for the headless test programs.
#pragma once
#include "core.h"

#include <gtest/gtest.h>
