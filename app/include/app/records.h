// All stored records of the application core.
#pragma once

#include "app/nvr_records.h"
#include "app/settings_records.h"
#include "app/stored_time.h"
