/*
 * The modem-state query of the modem's channel device: the request number
 * the driver answers and the states it reports. C as well as C++: the
 * library's channel asks it, and zu modem's preload library (C) answers it
 * in the device's place.
 */
#ifndef ZU_IO_MODEM_STATE_H
#define ZU_IO_MODEM_STATE_H

/* The driver's request number, _IOR('C', 1, int32_t): the caller reads
 * ("R") a 4-byte state; the request's type is 'C' and its number 1. */
#define ZU_MODEM_QUERY_STATE 0x80044301UL

/* The states: ready, or not yet (the channel waits and asks again). */
#define ZU_MODEM_STATE_NOT_READY 1
#define ZU_MODEM_STATE_READY 2

#endif
