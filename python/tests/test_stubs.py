"""The type stubs describe the package as it is."""

import ast
import inspect
import os

import tarquel

STUBS = os.path.join(os.path.dirname(__file__), "..", "tarquel", "__init__.pyi")


def stub_tree():
    with open(STUBS, encoding="utf-8") as f:
        return ast.parse(f.read())


def public(names):
    return {n for n in names if not n.startswith("_")}


def stub_params(node):
    a = node.args
    return [x.arg for x in a.posonlyargs + a.args + a.kwonlyargs]


def test_module_names_match():
    tree = stub_tree()
    stubbed = {n.name for n in tree.body if isinstance(n, (ast.ClassDef, ast.FunctionDef))}
    stubbed |= {a.asname for n in tree.body if isinstance(n, ast.ImportFrom) for a in n.names if a.asname}
    stubbed |= {n.target.id for n in tree.body if isinstance(n, ast.AnnAssign)}
    assert all(hasattr(tarquel, n) for n in tarquel.__all__)
    assert {n for n in stubbed if not n.startswith("_") or n == "__version__"} == set(tarquel.__all__)


def test_function_parameters_match():
    for node in stub_tree().body:
        if isinstance(node, ast.FunctionDef):
            actual = list(inspect.signature(getattr(tarquel, node.name)).parameters)
            assert stub_params(node) == actual, node.name


def test_class_members_and_parameters_match():
    (cls,) = [n for n in stub_tree().body if isinstance(n, ast.ClassDef) and n.name == "Tarquel"]
    stubbed = {}
    for node in cls.body:
        if isinstance(node, ast.FunctionDef):
            stubbed.setdefault(node.name, stub_params(node))
        elif isinstance(node, ast.AnnAssign):
            stubbed[node.target.id] = None
    assert public(stubbed) == public(dir(tarquel.Tarquel))
    for name, params in stubbed.items():
        member = inspect.getattr_static(tarquel.Tarquel, name, None)
        if params is None or name in ("__init__", "__exit__") or isinstance(member, property):
            continue
        assert params == list(inspect.signature(member).parameters), name
