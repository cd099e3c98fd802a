#pragma once
#include <AppKit/NSApplication.h>
