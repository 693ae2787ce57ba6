# Suites of the surface reconstruction engine and filter.
