/* The resource ids of ansi_host.c's dialog, for its .rc too. */
#ifndef ANSI_HOST_H
#define ANSI_HOST_H

#define ANSI_HOST_DIALOG 10
#define ANSI_HOST_EDIT 100
#define ANSI_HOST_STATIC 101

#endif
