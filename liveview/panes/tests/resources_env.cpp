// The program's resources and the common controls for every test of this folder.
#include "tests/support/app_resources.h"
