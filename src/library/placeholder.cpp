// Placeholder so the library target exists before the subsystem lands.
