#include "DataLayer.h"

void startDataLayer() {}

void shutdownDataLayer() {}
