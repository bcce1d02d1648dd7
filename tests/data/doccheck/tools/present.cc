// A file the fixture's documents name.
