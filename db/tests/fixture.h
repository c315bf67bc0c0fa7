// The database tests' fixture comes from the test-support library.
#pragma once

#include "tests/support/db_fixture.h"
