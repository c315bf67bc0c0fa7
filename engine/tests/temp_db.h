// The engine's tests take the temporary database of the test-support library.
#pragma once

#include "tests/support/temp_db.h"

using tavo::test::TempDatabase;
