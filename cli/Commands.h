// The commands of duplicon-cli; each returns the program's exit status.
#pragma once

#include "cli/Args.h"

int Ports(const Args& a);
int Show(const Args& a);
int Read(const Args& a);
int Write(const Args& a);
int Verify(const Args& a);
