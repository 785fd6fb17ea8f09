object f_bulkcopy: Tf_bulkcopy
  Left = 0
  Top = 0
  BorderStyle = bsDialog
  Caption = 'Bulk-Copy Demo'
  ClientHeight = 262
  ClientWidth = 384
  Color = clBtnFace
  Font.Charset = DEFAULT_CHARSET
  Font.Color = clWindowText
  Font.Height = -11
  Font.Name = 'MS Sans Serif'
  Font.Style = []
  Position = poScreenCenter
  OnCreate = FormCreate
  PixelsPerInch = 96
  TextHeight = 13
  object Label1: TLabel
    Left = 8
    Top = 8
    Caption = 'Table Name'
  end
  object Label2: TLabel
    Left = 216
    Top = 8
    Caption = 'File Name'
  end
  object Label3: TLabel
    Left = 216
    Top = 140
    Caption = 'Rows Copied: '
  end
  object lb_tablename: TCTLibListBox
    Left = 8
    Top = 24
    Width = 200
    Height = 229
    ItemHeight = 13
    TabOrder = 0
    OnClick = lb_tablenameClick
    Sql = 'select name'#13#10'from sysobjects'#13#10'where type='#39'U'#39' '#13#10'order by name'
    DbName = 'db'
    ShowHeader = False
    HorizontalScrollbar = True
    TrimResults = False
  end
  object e_file: TEdit
    Left = 216
    Top = 24
    Width = 129
    Height = 21
    TabOrder = 1
    OnChange = e_fileChange
  end
  object btn_file: TButton
    Left = 351
    Top = 23
    Width = 25
    Height = 23
    Caption = '?'
    TabOrder = 2
    OnClick = btn_fileClick
  end
  object RadioGroup1: TGroupBox
    Left = 216
    Top = 56
    Width = 160
    Height = 73
    Caption = 'Direction'
    TabOrder = 3
    object RadioButton1: TRadioButton
      Left = 16
      Top = 22
      Width = 113
      Height = 17
      Caption = 'In'
      TabOrder = 0
      OnClick = RadioButton1Click
    end
    object RadioButton2: TRadioButton
      Left = 16
      Top = 46
      Width = 113
      Height = 17
      Caption = 'Out'
      Checked = True
      TabOrder = 1
      TabStop = True
      OnClick = RadioButton2Click
    end
  end
  object e_cnt: TEdit
    Left = 216
    Top = 156
    Width = 160
    Height = 21
    TabOrder = 4
  end
  object btn_copy: TButton
    Left = 216
    Top = 228
    Width = 75
    Height = 25
    Caption = 'Copy'
    TabOrder = 5
    OnClick = btn_copyClick
  end
  object btn_close: TButton
    Left = 301
    Top = 228
    Width = 75
    Height = 25
    Caption = 'Close'
    TabOrder = 6
    OnClick = btn_closeClick
  end
  object bk: TCTLibBulk
    Format = bcCharacter
    Direction = bdOut
    Background = False
    BatchSize = 0
    LastRow = 0
    DbName = 'db'
    AfterRow = bkAfterRow
  end
  object OpenDialog1: TOpenDialog
    Filter = 'BCP files (*.bcp)|*.bcp|Text files (*.txt)|*.txt|All files (*.*)|*.*'
  end
end
