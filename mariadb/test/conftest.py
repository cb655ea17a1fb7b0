"""Connections to the throwaway server that scripts/mariadb-test.sh starts
(its socket in MD_SOCKET), as its root account or as other accounts."""

import os

import pymysql
import pytest


def connect(user="root", password="", database="tarquel_test", autocommit=True):
    return pymysql.connect(unix_socket=os.environ["MD_SOCKET"], user=user, password=password, database=database,
                           charset="utf8mb4", autocommit=autocommit, binary_prefix=True)


@pytest.fixture(scope="session", autouse=True)
def test_database():
    conn = pymysql.connect(unix_socket=os.environ["MD_SOCKET"], user="root", charset="utf8mb4", autocommit=True)
    with conn.cursor() as cur:
        cur.execute("CREATE DATABASE IF NOT EXISTS tarquel_test")
    conn.close()


@pytest.fixture
def db():
    conn = connect()
    yield conn
    conn.close()


def scalar(conn, sql, args=None):
    with conn.cursor() as cur:
        cur.execute(sql, args)
        return cur.fetchone()[0]


def as_bytes(value):
    return value.encode() if isinstance(value, str) else value
