# Sources of the surface reconstruction engine and filter, appended to the
# library's source list.
list(APPEND LORANDIX_SOURCES)
