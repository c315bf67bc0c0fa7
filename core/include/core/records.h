// All stored records of the application core.
#pragma once

#include "core/nvr_records.h"
#include "core/settings_records.h"
#include "core/stored_time.h"
