# Video decoders and the decoder catalogue.
