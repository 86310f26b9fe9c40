#pragma once
// A test suite that shares one simulator process: started before the suite's first test and
// stopped after its last. Each suite names itself (class MySuite : public SimSuite<MySuite>),
// so every suite has a simulator of its own.
#include "SimPeer.h"

#include <gtest/gtest.h>

namespace qvtest {

template <class Suite>
class SimSuite : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_sim = new SimPeer;
        QString error;
        s_started = s_sim->Start(&error);
        s_error = error;
    }
    static void TearDownTestSuite() {
        delete s_sim;
        s_sim = nullptr;
    }
    SimPeer& sim() { return *s_sim; }

    inline static SimPeer* s_sim = nullptr;
    inline static bool s_started = false;
    inline static QString s_error;
};

} // namespace qvtest
