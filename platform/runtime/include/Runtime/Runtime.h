#pragma once
#include <Runtime/NSAutoreleasePool.h>
#include <Runtime/NSException.h>
#include <Runtime/NSInvocation.h>
#include <Runtime/NSObject.h>
#include <Runtime/Owned.h>
#include <Runtime/XClass.h>
