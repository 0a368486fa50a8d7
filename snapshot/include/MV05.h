/* The snapshot library MV05: one JPEG picture of a device's channel, taken with the credentials
 * of the "DVRInfo" file beside the calling program. */
#ifndef MV05_H
#define MV05_H

#ifdef __cplusplus
extern "C" {
#endif

/* Logs in to the device at deviceAddress:port with the user and Base64 password of "DVRInfo" (in
 * the folder of the program that loaded the library), has the device take a JPEG picture of
 * `channel` (the device's own channel number; with IP channels, numbers past the analogue ones
 * count the IP channels) into fileName, and logs out.
 * Returns 0 saved and logged out, 1 login failed, 2 saved but the logout failed, 4 capture
 * failed (nothing written, a file already at fileName kept), 5 no user or no password in
 * "DVRInfo" (nothing called). Safe to call from several threads at once. */
int GetPhoto(const char* deviceAddress, int port, int channel, const char* fileName);

#ifdef __cplusplus
}
#endif

#endif
