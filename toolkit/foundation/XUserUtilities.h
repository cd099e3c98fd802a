// The process's user: membership of a group and super-user rights.
#pragma once

// True when the process's effective user is named in the group's member
// list. Only the list counts: a user whose primary group it is, without
// being listed, answers false. False for a null name or an unknown group.
bool UserIsBelongToGroup(const char *groupName);
// The effective user id is 0.
bool UserIsRoot();
