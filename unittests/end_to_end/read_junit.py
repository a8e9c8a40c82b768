"""Reads a JUnit document back with junitparser and prints what the end-to-end test checks.

Usage: read_junit.py FILE
Prints one line per test suite, "suite tests=<n> failures=<n> errors=<n> skipped=<n>", and one
line per test case, "case <classname> <name> <number of results>".
"""
import sys

from junitparser import JUnitXml, TestSuite

document = JUnitXml.fromfile(sys.argv[1])
suites = [document] if isinstance(document, TestSuite) else list(document)
for suite in suites:
    print(f"suite tests={suite.tests} failures={suite.failures} errors={suite.errors} skipped={suite.skipped}")
    for case in suite:
        print(f"case {case.classname} {case.name} {len(case.result)}")
