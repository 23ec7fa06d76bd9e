# H.264 and AV1 bitstream helpers.
