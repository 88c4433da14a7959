// The core's common headers plus the test framework, for every test program.
#pragma once

#include "core_headers.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <random>
