/*
 * Defines the single shared NullAdlibLogger object, which needs no setup.
 */
#include "FileClasses/adl/AdlibLogger.h"

NullAdlibLogger nullAdlibLogger;
