// The date and time routines of the shared library, in one include.
#pragma once

#include "dates/date_forms.h"
#include "dates/day_numbers.h"
#include "dates/times.h"
