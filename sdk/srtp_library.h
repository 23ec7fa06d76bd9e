// The SRTP library's life in the process: SrtpLibraryInit starts libsrtp
// (srtp_init) and keeps one idle session for as long as it runs;
// SrtpLibraryShutdown drops the session and shuts libsrtp down.
//
// Why the idle session: libsrtp built on NSS (Debian's is) initialises NSS
// when its first cipher is allocated and shuts NSS down with the last one,
// loading and unloading NSS's modules each time, which costs milliseconds.
// A connection's sessions are made between the session description and
// the first media packet, the moment a picture is waited for, so the idle
// session keeps NSS up and makes them cost microseconds instead.
//
// Threads: both on the host's thread, Init before and Shutdown after every
// session of a player; each once per SDK life (initSdk, shutdownSdk).

#ifndef SDK_SRTP_LIBRARY_H_
#define SDK_SRTP_LIBRARY_H_

// False when libsrtp does not start. Without the idle session (libsrtp
// refused it) sessions still work, only slower to make.
bool SrtpLibraryInit();
void SrtpLibraryShutdown();

#endif  // SDK_SRTP_LIBRARY_H_
