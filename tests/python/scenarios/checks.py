# Assertions whose failure message says what was looked at.


def equal(actual, expected, what):
    if actual != expected:
        raise AssertionError("%s:\n  expected %r\n  got      %r" % (what, expected, actual))


def true(condition, what):
    if not condition:
        raise AssertionError(what)


def contains(text, part, what):
    if part not in text:
        raise AssertionError("%s: %r does not contain %r" % (what, text, part))


def raises(exception_type, function, *args, **kwargs):
    """Returns the exception that calling function raised."""
    try:
        function(*args, **kwargs)
    except exception_type as exception:
        return exception
    raise AssertionError("%s did not raise %s" % (getattr(function, "__name__", function),
                                                  exception_type.__name__))


def no_crash(host):
    if host.crashes:
        raise AssertionError("the host crashed: " + host.crashes[0].traceback_text)
