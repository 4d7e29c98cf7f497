// The fuzz targets link only the readers they test, not the composition root (app/main.cpp).
// Router::create() refers to the composition; no fuzz target calls it.
#include "app_context.h"

#include <cstdio>
#include <cstdlib>

AppContext& AppContext::get()
{
    std::fputs("the fuzz targets have no composition\n", stderr);
    std::abort();
}
